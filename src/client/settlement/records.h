#pragma once
// The records file of the hands played since the login, and the record boards that show it.

#include <cstdint>
#include <string>

#include "state/forward.h"

namespace tg {

struct PictureTables;
class Runtime;
struct Forms;
struct Control;
class Form;

// Colours in files and messages are stored blue-green-red (0x00BBGGRR); the model keeps
// red-green-blue.
uint32_t ColorFromBgr(uint32_t bgr);
uint32_t ColorToBgr(uint32_t rgb);

class Records {
public:
    Records(SeatingState& seating, PictureTables& pictures, Forms& forms, Runtime& rt)
        : seating_(seating), pictures_(pictures), forms_(forms), rt_(rt) {}

    // The records file in the program's folder.
    std::string FilePath() const;
    void SaveHandRecord(int handNumber);
    void LoadHandRecord(int handNumber);
    void DeleteFile();

    // The history board opens on its newest rows: every list scrolled to its last item.
    void ScrollHistoryToEnd();
    // A click or double-click on row `row` of the history board's `Num` or a `Grade` list:
    // every list selects that row and takes over the clicked list's top row, and the record
    // board comes up with that hand.
    void ShowHandOfRow(const Control& list, int row);
    // F1 on the record board: the board, the table and the lobby go to the task bar.
    void ScoreF1();

private:
    void CentreOnTable(Form& form) const;

    SeatingState& seating_;
    PictureTables& pictures_;
    Forms& forms_;
    Runtime& rt_;
};

}  // namespace tg
