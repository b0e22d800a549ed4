// The application object of Tarvik.exe.
#pragma once

#include "app/windows/dialog_layer.h"

class CTarvikApp : public CAppBase {
  public:
    CTarvikApp();
    ~CTarvikApp() override;

    BOOL InitInstance() override;
};

extern CTarvikApp theApp;
