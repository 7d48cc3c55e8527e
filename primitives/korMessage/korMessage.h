// Message boxes: every box the user sees goes through korMessage.
#pragma once
#include <cstdint>

// Style bits (the toolkit's message-dialog bits).
#define KOR_MB_OK 0x4
#define KOR_MB_YES 0x2
#define KOR_MB_NO 0x8
#define KOR_MB_YES_NO 0xA
#define KOR_MB_CANCEL 0x10
#define KOR_MB_ICON_EXCLAMATION 0x100
#define KOR_MB_ICON_ERROR 0x200
#define KOR_MB_ICON_QUESTION 0x400
#define KOR_MB_ICON_INFORMATION 0x800

// Formats the text, shows it (on the GUI thread), logs text and answer and
// returns the answer: 4 OK, 16 Cancel, 2 Yes, 8 No, 0 other, 10 failure.
int32_t korMessage(int32_t style, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool isMessageBoxShowing();
