#pragma once
// Where everything sits on the table surface. Design coordinates are pixels of a 1024x768
// table; on smaller screens x and widths are multiplied by ScaleX, y and heights by ScaleY.

#include "state/forward.h"

namespace tg {

struct PictureTables;
struct MainFormView;

struct Control;

class Layout {
public:
    Layout(StartupSettings& settings, TableState& table, ButtonsState& buttonsState,
           PictureTables& pictures, MainFormView& main)
        : settings_(settings),
          table_(table),
          buttonsState_(buttonsState),
          pictures_(pictures),
          main_(main) {}

    // At start-up, before and after the window is shown.
    void FirstStage();
    void SecondStage();
    // The layout share of the table clear-up: tile sizes, the wall, the seat anchors and the
    // announcement pictures.
    void ClearUp();

    void SetTileSizes();
    void PlaceWall();
    void SetSeatAnchors();
    // The waiting-tile strip and the unseen-tile panel, shown or not.
    void PlaceHints();

    // Design pixels to table pixels.
    float X(float designX) const;
    float Y(float designY) const;

private:
    void Place(Control& c, float x, float y, float w, float h);
    void PlaceAt(Control& c, float x, float y);

    StartupSettings& settings_;
    TableState& table_;
    ButtonsState& buttonsState_;
    PictureTables& pictures_;
    MainFormView& main_;
};

// Seat records and tile sizes keep whole pixels: nearest, ties to even.
int RoundHalfEven(float v);

}  // namespace tg
