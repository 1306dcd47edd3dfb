// Qt's own texts (the Open dialog's buttons and labels, OK, Cancel) in Japanese.
#pragma once

class QCoreApplication;

namespace jvtmerge {

// Loads Qt's Japanese translations and installs them in `app`. Returns false, and changes
// nothing, when they are not installed (Debian's qt6-translations-l10n has them). The translator
// lives as long as the application.
bool InstallQtTranslations(QCoreApplication& app);

} // namespace jvtmerge
