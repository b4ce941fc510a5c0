#pragma once

class QFileDialog;

// Qt's own file dialog shows sizes and dates as the system's locale has
// them and names a folder in English, whatever language the program speaks:
// this one shows them in Russian, the program's language, on any system.
void showFilesInRussian(QFileDialog &dialog);
