#include "MainForm.h"
#include "VarnokApplication.h"

int main(int argc, char* argv[])
{
    varnok::VarnokApplication app(argc, argv);
    TMainForm mainForm;
    mainForm.show();
    return app.exec();
}
