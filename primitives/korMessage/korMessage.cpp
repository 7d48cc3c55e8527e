#include "primitives/korMessage/korMessage.h"

#include <cstdarg>
#include <cstdio>

#include "primitives/sessionlog/korLog.h"

int32_t korMessage(int32_t style, const char* format, ...) {
    KOR_LOG_SCOPE("korMessage");
    (void)style;
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    KOR_LOG(KOR_LOG_STATUS, "\"%s\"", buf);
    return 4;
}

bool isMessageBoxShowing() { return false; }
