#pragma once
// The main of benchmarks that need a QApplication (documents with fonts,
// widgets): the offscreen platform unless another one is set.
#include "qvWidgetServices.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#define QV_BENCHMARK_MAIN_WITH_APP()                                  \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))           \
            qputenv("QT_QPA_PLATFORM", "offscreen");                  \
        QApplication app(argc, argv);                                 \
        BindWidgetServices();                                         \
        benchmark::Initialize(&argc, argv);                           \
        benchmark::RunSpecifiedBenchmarks();                          \
        benchmark::Shutdown();                                        \
        return 0;                                                     \
    }
