// Program start-up.
#include "app/app.h"

#include <exception>
#include <string>

#include "app/mainfrm.h"
#include "dialogs/customfrm.h"
#include "formbase/playerfrm.h"
#include "jobmodel/convertstate.h"
#include "jobmodel/report.h"
#include "platform/controls/forms.h"
#include "platform/core/termination.h"
#include "platform/windows/messages.h"

using namespace platform;

int RunApplication() {
    // What the job model could not use (a damaged setting, a profile value of the wrong
    // form) is told to the user.
    jobmodel::SetJobModelReporter([](const std::string& message) {
        Application->MessageBox(message, "Velmorasoft Lumacast", MB_OK | MB_ICONWARNING);
    });
    try {
        Application->Initialize();
        Application->SetTitle("Velmorasoft Lumacast");
        Application->CreateForm(frmMain);
        Application->CreateForm(Playerfrm);
        // The dialogs are made when first needed (TfrmMain::EditDialog and the rest):
        // reading their skin pictures was most of a start.
    } catch (const std::exception& e) {
        // Start-up failed: say why once; the program does not go on half made.
        std::string why = e.what();
        Application->MessageBox("lumacast could not start: " + (why.empty() ? std::string("unknown error") : why),
                                "Velmorasoft Lumacast", MB_OK | MB_ICONERROR);
        return 1;
    } catch (...) {
        Application->MessageBox("lumacast could not start: unknown error", "Velmorasoft Lumacast",
                                MB_OK | MB_ICONERROR);
        return 1;
    }
    // Asked by the system to end (a logout, `kill`, the session gone), the program ends as when
    // its main window is closed: its windows go, and with them the processes they started. A
    // conversion going on is cancelled at once, as Cancel and Yes do (whatever question
    // stands): its row in hand leaves nothing half written, no further row starts, and the
    // end does not wait for rows still to convert.
    const HWND main = frmMain->Handle();
    OnTerminationSignal([main] {
        jobmodel::CancelState = jobmodel::cancelByUser;
        TfrmMain::AskToEnd(main);
    });
    PrepareCustomPreviewAhead(frmMain, frmMain->NodeTree);
    // Exceptions of handlers are shown by the message loop, which goes on.
    Application->Run();
    // The windows go before the program ends, and with them the threads they started (the
    // preview's player, a conversion, the web view's server, the drive watcher).
    Application->DestroyComponents();
    return 0;
}
