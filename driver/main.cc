// The program's entry point.
#include "driver/startup.h"

int main(int argc, char** argv) { return orvy_main(argc, argv); }
