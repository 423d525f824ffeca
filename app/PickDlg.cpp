// SPDX-License-Identifier: MIT
#include "app/PickDlg.h"

#include "res/ResourceIds.h"

// Runs the IDD_PICK dialog: DoDataExchange carries the octets and the audio tick between fields
// and members, and the panel button clicked becomes the dialog's result.
CPickDlg::CPickDlg(CWnd* parent) : CDialog(IDD_PICK, parent) {}

const MessageMapBase& CPickDlg::ClassMessageMap() {
    static constexpr MessageMapEntry<CPickDlg> entries[] = {
        {WM_COMMAND, BN_CLICKED, pick::kSimple, &CPickDlg::OnChoosePanel},
        {WM_COMMAND, BN_CLICKED, pick::kSoccer, &CPickDlg::OnChoosePanel},
        {WM_COMMAND, BN_CLICKED, pick::kComplex, &CPickDlg::OnChoosePanel},
    };
    // Messages without an entry above go on to CDialog's map.
    static const MessageMap<CPickDlg> map(entries, &CDialog::ClassMessageMap());
    return map;
}

void CPickDlg::DoDataExchange(CDataExchange* exchange) {
    DDX_Text(exchange, pick::kOctet1, m_address[0]);
    DDX_Text(exchange, pick::kOctet2, m_address[1]);
    DDX_Text(exchange, pick::kOctet3, m_address[2]);
    DDX_Text(exchange, pick::kOctet4, m_address[3]);
    DDX_Check(exchange, pick::kAudioEnabled, m_audioEnabled);
}

// One handler serves the three buttons; id tells which was clicked.
void CPickDlg::OnChoosePanel(int id) {
    if (UpdateData(true))
        EndDialog(id);
}
