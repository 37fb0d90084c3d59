/*
 * Passes the command line to teskar_main and returns its result as exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv)
{
    return teskar_main(argc, argv);
}
