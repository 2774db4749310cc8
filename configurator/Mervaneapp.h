#pragma once
// The configurator's run from its forms to the saved settings.

#include <memory>
#include <string>
#include <vector>

#include "ui/Windowprogram.h"

class TCPExprDialog;
class TMBSetupDialog2;
class TScanEthDialog;
class TScanRSDialog;

namespace Configurator {

class TMainForm;

// The forms that live for the whole run, in the order they are made.
struct TConfiguratorForms {
    explicit TConfiguratorForms(const std::vector<std::string>& args);
    ~TConfiguratorForms();
    std::unique_ptr<TMainForm> Main;
    std::unique_ptr<TScanRSDialog> ScanRS;
    std::unique_ptr<TScanEthDialog> ScanEth;
    std::unique_ptr<TMBSetupDialog2> Setup;
    // The remote text panels' one text picker, kept to the end of the run.
    TCPExprDialog* CPExpr = nullptr;
};

// The main window's settings under the configurator's key, the scan and
// connection dialogs' under the key they share with the viewer.
void LoadAppSettings(TConfiguratorForms& forms);
void SaveAppSettings(TConfiguratorForms& forms);

// Makes the forms, loads the settings, checks the compression library
// (`initCompression`; a failure shows "Внутренняя ошибка [87]" and ends
// the run before its loop), runs the event loop and saves the settings.
// Needs the application object; returns 0.
int RunConfigurator(const std::vector<std::string>& args, bool (*initCompression)() noexcept);

// The configurator as its main runs it: its names, usage, help pages and
// RunConfigurator with the compression library's own check.
TWindowProgram MervaneProgram();

}  // namespace Configurator
