/*
 * Passes the process arguments to MVApplicationMain and returns its result.
 */
#include "app/MVApplicationMain.h"

int main(int argc, char** argv)
{
    return MVApplicationMain(argc, argv);
}
