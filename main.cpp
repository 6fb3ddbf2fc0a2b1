#include "inspection/window/Startup.h"

int main(int argc, char** argv)
{
    return moldmonitorMain(argc, argv);
}
