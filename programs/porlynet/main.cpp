// porlynet: the console archive loader.

#include "loader/Porlynet.h"

int main(int argc, char** argv) { return PorlynetMain(argc, argv); }
