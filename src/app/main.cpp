/*
 * Desktop program's entry point: all start-up, exit status included, is app::run's.
 */
#include "app/run.h"

int main() { vonta::app::run(); }
