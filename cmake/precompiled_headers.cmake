# Precompiled headers: parsing Qt, QCoro and GoogleTest again in every file is most of what a
# file of ours costs to compile. Each larger target precompiles the headers its files share;
# the headers are those of packages every layer links (the utils layer brings Qt Core, Gui,
# Widgets and QCoro), so any target may take the lists below.
set(KORVA_PCH_CORE
    <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
    <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
    <QCoroTask>
    <algorithm> <chrono> <functional> <memory> <optional> <stdexcept> <vector>)
set(KORVA_PCH_WIDGETS ${KORVA_PCH_CORE}
    <QApplication> <QEvent> <QHBoxLayout> <QLabel> <QPainter> <QVBoxLayout> <QWidget>)
set(KORVA_PCH_TESTS ${KORVA_PCH_WIDGETS}
    <QCoreApplication> <QSignalSpy> <QTemporaryDir> <QTest> <gtest/gtest.h>)

# korva_precompile(<target> CORE|WIDGETS|TESTS): only for targets with enough files to pay
# for their own precompiled header (a handful; below that it costs more than it saves).
function(korva_precompile target set)
    if(NOT KORVA_PCH)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(set STREQUAL "TESTS" AND TARGET korva_test_support AND NOT target STREQUAL "korva_test_support")
        # The test programs share the test support's header: the same list and flags but for
        # definitions that the headers never read.
        target_precompile_headers(${target} REUSE_FROM korva_test_support)
    elseif(NOT set STREQUAL "TESTS")
        # The layers share the lowest layer's header in the same way (the widest list: the utils
        # layer links Widgets), instead of a header of their own each.
        if(target STREQUAL "korva_utils")
            target_precompile_headers(${target} PRIVATE ${KORVA_PCH_WIDGETS})
        else()
            target_precompile_headers(${target} REUSE_FROM korva_utils)
        endif()
    elseif(count GREATER_EQUAL 4 OR target STREQUAL "korva_test_support")
        target_precompile_headers(${target} PRIVATE ${KORVA_PCH_${set}})
    endif()
endfunction()
