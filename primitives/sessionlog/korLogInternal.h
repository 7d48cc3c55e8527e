// Shared state of the session log between the line writer and korPBlog.
#pragma once
#include <cstdint>
#include <mutex>

namespace korLogDetail {
constexpr int kMessageChars = 4095;
// The one recursive log lock (never destroyed, so late static destructors
// may still log).
std::recursive_mutex& lock();
// Message text of the line being written (kMessageChars + terminating zero).
char* messageBuffer();
// Copies text into the message buffer, cut to kMessageChars bytes without
// splitting a UTF-8 sequence.
void setMessage(const char* text);
// Builds the row for the message buffer's text; null for KOR_LOG_NOSOUND.
// Caller holds the lock. The result stays valid until the next call.
// threadId other than 0 names the thread the line came from (a queued line
// of an audio thread), shown without a thread slot.
const char* formatRow(const char* sourceFile, int32_t line, uint32_t level, uint32_t threadId = 0);
void markCreated();
}  // namespace korLogDetail
