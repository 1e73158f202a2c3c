/*
 * Asks isatty about standard error; a pipe or file gives false.
 */
#include "platform/Terminal.h"

#include <unistd.h>

bool Terminal::showsStandardError() {
    return isatty(STDERR_FILENO) != 0;
}
