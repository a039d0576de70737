// How the main window and the Network window work together.
#pragma once

#include <QRect>

namespace termplace {

class NetworkWindow;
class TForm1;

/// Feeds `network` with what `form` reports (loads, searches, generations, layouts) and closes
/// it when `form` closes, so that closing the main window still ends the program.
/// The first time the Network window is shown it is placed by PlaceNetworkWindow.
void ConnectNetworkWindow(TForm1& form, NetworkWindow& network);

/// Frames (outer rectangles, decorations included) of the two windows side by side.
struct WindowPlaces {
  QRect main;     ///< the main window
  QRect network;  ///< the Network window
};

/// The narrowest the Network window is made beside the main window.
inline constexpr int kNetworkMinWidth = 400;
/// The widest it is made.
inline constexpr int kNetworkMaxWidth = 900;

/// Where the Network window goes beside the main window's frame `main`, inside the screen's
/// `available` area, never over the main window: on the wider free side, as tall as the area,
/// from kNetworkMinWidth up to kNetworkMaxWidth wide. When neither side has kNetworkMinWidth
/// free, the main window moves to the area's left edge and narrows (its scroll bars reach the
/// rest) so that the Network window gets that width on its right. Cost: O(1).
WindowPlaces PlaceNetworkWindow(const QRect& main, const QRect& available);

}  // namespace termplace
