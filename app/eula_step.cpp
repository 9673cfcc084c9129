#include "eula_step.h"

#include "EULADialog.h"
#include "InitStep.h"
#include "Platform.h"

#include <QSettings>

namespace {
const char kAgreedVersionKey[] = "IAgreeToEULAVersion";
const int kCurrentVersion = 4;
} // namespace

bool eula_step(InitStep* step, EULADialog& dialog, Platform& platform) {
    // Absent or not a number reads as 0.
    if (QSettings().value(kAgreedVersionKey).toInt() >= kCurrentVersion) return true;

    platform.showingEula();
    // Connection order is call order on accept: the step completes (and the
    // scheduler moves on) before the version is stored.
    QObject::connect(&dialog, &EULADialog::accept, step, &InitStep::finish, Qt::AutoConnection);
    QObject::connect(
        &dialog, &EULADialog::accept, &dialog,
        [] { QSettings().setValue(kAgreedVersionKey, kCurrentVersion); }, Qt::DirectConnection);
    QMetaObject::invokeMethod(&dialog, "show", Qt::AutoConnection);
    return false;
}
