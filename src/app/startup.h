#pragma once
// The program's start-up: resource folder, application object with the uncaught-error
// guard, splash, main window, event loop. Returns the process exit code.
int teskar_main(int argc, char** argv);
