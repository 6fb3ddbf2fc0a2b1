#pragma once
// Precompiled header of moldcore: the heavy third-party headers only.
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtSql>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
