/*
 * Hands the process arguments to runOptarium() and returns its result.
 */
#include "Optarium/Shell/Entry.h"

int main(int argc, char **argv)
{
    return Optarium::Shell::runOptarium(argc, argv);
}
