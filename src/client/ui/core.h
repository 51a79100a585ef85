#pragma once
// What every room of the table works with: the runtime, the shared records, the windows and
// the transport.

namespace tg {

class Runtime;
struct ClientRecords;
struct Forms;
class Transport;
class WebPanels;

struct Core {
    Runtime& Rt;
    ClientRecords& R;
    Forms& F;
    Transport& Net;
    WebPanels& Web;
};

}  // namespace tg
