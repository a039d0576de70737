// How the main window and the Network window work together.
#pragma once

#include <QRect>
#include <QSize>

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
/// Its width where it goes over the main window's lower part: the population's vertex marks.
inline constexpr int kNetworkOverWidth = 480;

/// Where the Network window goes beside the main window's frame `main`, inside the screen's
/// `available` area: on the wider free side, as tall as the area, from kNetworkMinWidth up to
/// kNetworkMaxWidth wide. When neither side has kNetworkMinWidth free, the main window moves to
/// the area's left edge and narrows (its scroll bars reach the rest) so that the Network window
/// gets that width on its right, but never below `keep`'s width: `keep` is the band at the top
/// left of the main frame that holds its controls (the commands, the parameters). Where even
/// that leaves too little room, the main window keeps its width and the Network window,
/// kNetworkOverWidth wide, goes over its lower right part, below the band, so that every
/// command stays in sight without scrolling. Cost: O(1).
WindowPlaces PlaceNetworkWindow(const QRect& main, const QRect& available, const QSize& keep);

}  // namespace termplace
