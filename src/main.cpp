/*
 * Starts the program by handing all control to tarvo::run.
 */
#include "app/app.h"

int main() { tarvo::run(); }
