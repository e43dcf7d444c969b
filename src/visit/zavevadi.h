// The system configuration: ZAVEVADI.DAT from the home directory, the modem
// profile file QVMDM may name instead of the configured profile, and the
// port overrides QVPORTID, QVBASEID and QVIRQID.
//
// Must never: write ZAVEVADI.DAT or a modem profile file, or keep half a
// record: a short file is fatal and leaves MqConfig as it was.
#pragma once

namespace qv {

void ReadZavevadi();

}  // namespace qv
