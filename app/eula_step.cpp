#include "eula_step.h"

#include "EULADialog.h"
#include "InitStep.h"
#include "Platform.h"

#include <QDebug>
#include <QSettings>

namespace {
const char kAgreedVersionKey[] = "IAgreeToEULAVersion";
const int kCurrentVersion = 4;

// Stores the accepted version. A settings file that cannot be written (a
// read-only folder, a full disk) keeps what it held, and the dialog will
// come back at the next start: the log and an "Error" notification say so,
// as they do for a failed start-up step.
void storeAgreement(Platform& platform) {
    QSettings settings;
    settings.setValue(kAgreedVersionKey, kCurrentVersion);
    settings.sync();
    if (settings.status() == QSettings::NoError) return;
    const QString text = QString("Could not store the agreement in %1 (is the folder read-only "
                                 "or the disk full?); it will be asked for again at the next "
                                 "start.")
                             .arg(settings.fileName());
    qWarning().noquote() << text;
    platform.notify("Error", QString(), text, false);
}

} // namespace

bool eula_step(InitStep* step, EULADialog& dialog, Platform& platform) {
    // Absent or not a number reads as 0.
    if (QSettings().value(kAgreedVersionKey).toInt() >= kCurrentVersion) return true;

    platform.showingEula();
    // Connection order is call order on accept: the step completes (and the
    // scheduler moves on) before the version is stored.
    QObject::connect(&dialog, &EULADialog::accept, step, &InitStep::finish, Qt::AutoConnection);
    QObject::connect(
        &dialog, &EULADialog::accept, &dialog, [&platform] { storeAgreement(platform); },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(&dialog, "show", Qt::AutoConnection);
    return false;
}
