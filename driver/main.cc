// The program's entry point.
#include "driver/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    platform_prepare_heap();
    return orvy_main(argc, argv);
}
