# What the product's build and the Windows host check's build share, so both say the same.

# The one version of the product: the program's version resource and the profile and settings
# pages take it from here.
set(KORVA_VERSION 2.0.2)
set(KORVA_BUILD_NUMBER_DEFAULT 2070)

# Our own code builds warning-free.
set(KORVA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wmismatched-tags -Werror)
