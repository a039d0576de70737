// How the main window and the Network window work together.
#pragma once

namespace termplace {

class NetworkWindow;
class TForm1;

/// Feeds `network` with what `form` reports (loads, searches, generations, layouts) and closes
/// it when `form` closes, so that closing the main window still ends the program.
void ConnectNetworkWindow(TForm1& form, NetworkWindow& network);

}  // namespace termplace
