#include "app/cli/real_main.h"

int main(int argc, char** argv) { return brindlemoxie::app::RealMain(argc, argv); }
