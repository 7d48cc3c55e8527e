// Message boxes: every box the user sees goes through korMessage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// Answer when formatting or showing failed (equals none of the buttons).
#define KOR_MB_FAILED 10

// Formats the text (cut to 1023 bytes), logs it, shows it and logs and
// returns the answer: 4 OK, 16 Cancel, 2 Yes, 8 No, 0 other, 10 failure.
// The box is shown only on the GUI thread, and only while that thread holds
// no engine lock. Called from any other thread (or under an engine lock) the
// box is posted to the GUI thread and the call returns at once with
// korMessageDefaultAnswer (style); so does a process without a GUI.
int32_t korMessage(int32_t style, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A thread that holds an engine lock never shows a box and waits for it:
// korCriticalSection counts its holds here (delta +1 on entering, -1 on
// leaving), and a box asked for meanwhile is posted to the GUI thread, the
// caller going on with korMessageDefaultAnswer (style).
void korMessageNoteLockHeld(int32_t delta);
// The calling thread's count of such holds.
int32_t korMessageLocksHeld();

// True while at least one box is open.
bool isMessageBoxShowing();

// The answer a caller gets when no user can answer at once: Cancel when the
// box has it, else No for a question, else OK.
int32_t korMessageDefaultAnswer(int32_t style);

// Caption of every box; "No Title" until set.
void korMessageSetCaption(const std::string& caption);
std::string korMessageGetCaption();

// While one lives on a thread, the boxes that thread asks for are gathered
// into the innermost one instead of being shown or posted (logged as ever,
// the caller going on with korMessageDefaultAnswer (style)): work that may
// fail in many places at once, such as building an editor, says what failed
// once, in one message of its own.
class korMessageGathering {
public:
    korMessageGathering();
    ~korMessageGathering();
    korMessageGathering(const korMessageGathering&) = delete;
    korMessageGathering& operator=(const korMessageGathering&) = delete;
    // The texts in the order asked, each once.
    const std::vector<std::string>& texts() const { return m_texts; }
    void add(const std::string& text);

private:
    korMessageGathering* m_pOuter;
    std::vector<std::string> m_texts;
};
// True while a gathering lives on the calling thread.
bool korMessageIsGathering();
// Says gathered texts on, each once: into the gathering around the caller's
// if there is one, else each as a box of `style` posted to the GUI thread
// (never shown at once: the caller may hold an engine lock).
void korMessagePassOn(const std::vector<std::string>& texts, int32_t style);

// Texts kept for the next editor to say in its notice: a plug-in that meets
// a fault while the host makes it has no window of its own to say it in,
// and a box there would hold the host's call.
void korMessageKeepForEditor(const std::vector<std::string>& texts);
std::vector<std::string> korMessageTakeKeptForEditor();
