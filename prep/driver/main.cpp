// The menu compiler's program entry.
#include "prep/driver/driver.h"

int main(int argc, char** argv) { return dreskal_run(argc, argv); }
