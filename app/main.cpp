#include "MainForm.h"
#include "Translations.h"
#include "VarnokApplication.h"

int main(int argc, char* argv[])
{
    varnok::VarnokApplication app(argc, argv);
    // The window speaks Ukrainian; Qt's own dialogs and buttons follow it.
    varnok::InstallQtTranslation();
    TMainForm mainForm;
    mainForm.show();
    return app.exec();
}
