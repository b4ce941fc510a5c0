#pragma once

// Settings that must be made before the application object exists; also
// registers the pictures compiled into the program.
void prepareApplication();

// Qt's own texts (and the browser engine's) in Russian, whatever the
// user's locale; once per application object.
void installTranslations();

// Creates the window set as the program does, all hidden: Form1, the data
// module, Form3 ... Form6. False when start-up must end (the database
// cannot be opened; the user has been told).
bool createWindowSet();

// Destroys the window set in reverse order of creation.
void destroyWindowSet();
