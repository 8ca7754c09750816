#pragma once

// The sample debug session the demo programs play with a Vantrel task: mserverplay, and
// the process objserverplay sends to Vantrel on Attach. It is the server's side of the
// link, as a step of a script (it runs no M):
//
//   MServer server({connectTo(taskPort), playDemoSession()});
//
// It greets, stops at the first line of the routine DEMO and moves to the next stop at
// every step or Go; Go at the last stop ends the session. The variables (one with
// subscripts), hover tips and immediate commands of each stop come from the script, and
// the routine's text from its requests ("SIG", "SIR", "SIE"), each answered in its own
// layout. What happens is printed on stdout as the user sees it (each stop, the variables
// asked for, the tips answered); with setDemoVerbose(true) every frame as well.

#include "mserver.h"

namespace mserver {

Step playDemoSession();
void setDemoVerbose(bool on);
// Prints one line of the transcript.
void demoSay(const QString &line);

} // namespace mserver
