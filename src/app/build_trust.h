#pragma once

namespace korva {

// A build made for the local back end also trusts that back end's throw-away CA (the PEM file
// its build setting names, read at start-up). The product build names none and trusts only the
// system's CAs; nothing at run time can add one.
void trustBuildCertificateAuthority();

} // namespace korva
