// The OPC server's configurator: one main window over the server's store.
#include "opc/configurator/Quandreloapp.h"

int main(int argc, char** argv) {
    TWindowProgram program = QuandreloProgram();
    program.Version = QUANDRELO_VERSION;
    program.Help.SecondRoot = RS_TREE_HELP_DIR;
    return RunWindowProgram(argc, argv, program);
}
