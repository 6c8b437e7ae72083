#include "lib/app.h"

int main() { tarvo::run(); }
