// The recorder configurator: one main window over a configuration file or
// a recorder's configuration.
#include "configurator/Mervaneapp.h"

int main(int argc, char** argv) {
    TWindowProgram program = Configurator::MervaneProgram();
    program.Help.SecondRoot = RS_TREE_HELP_DIR;
    return RunWindowProgram(argc, argv, program);
}
