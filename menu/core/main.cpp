#include "menu/core/startup.h"

int main(int argc, char** argv) { return talvern::talvern_main(argc, argv); }
