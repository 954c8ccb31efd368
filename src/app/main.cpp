#include "lib/run.h"

int main() { vonta::lib::run(); }
