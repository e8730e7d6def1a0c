// The program's entry: runs the driver and ends with its status.
#include "platform/system.h"
#include "preprocessor/driver.h"

int main(int argc, char** argv) { dos_exit(zpp_main(argc, argv)); }
