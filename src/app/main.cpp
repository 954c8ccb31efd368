#include "app/run.h"

int main() { vonta::lib::run(); }
