// The GUI toolkit inside the plug-in library. It is started on the first
// editor open, never when the library loads, so that a host without a display
// loads and runs the plug-in; every instance in the process shares it. The
// thread that starts it is its thread: the host's user-interface thread.
// There is no event loop of ours: the editor's idle call pumps the events.
#pragma once

// True when the process already runs GTK 2 (a host whose own window uses
// it): our toolkit, built on GTK 3, cannot live beside it, so the editor is
// not offered. Looks only at the loaded libraries; touches no toolkit.
bool korVstHostRunsGtk2();

// Starts the toolkit when it isn't running (true when it runs afterwards).
// When the host itself already runs the toolkit, that one is used.
bool korVstToolkitStart();
bool korVstToolkitRunning();
// True on the toolkit's thread.
bool korVstOnToolkitThread();
// Dispatches the toolkit's pending events and idle work, bounded; only on
// the toolkit's thread, else nothing.
void korVstToolkitPump();
