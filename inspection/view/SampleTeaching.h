#pragma once
// The taught sample of a program folder for the cameras of a camera-simulation
// file that show the stand-in's generated mould: for each of them, in both steps
// of the standard mode (product and mould), defect regions over the four
// cavities and the sprue at the settings a newly drawn defect region gets, and
// templates taught from pictures of the empty mould. Regions go into the
// camera's table of PARAM.db and templates into its template files, through the
// same code the program uses. A folder where any camera has regions is left as
// it is.
//
// Regions are kept in screen pixels of the panel (1920 x 1080): a monitor on
// another screen size stretches them with the picture.

#include <QJsonObject>
#include <QRect>
#include <QString>
#include <vector>

class CammerSingleton;

class SampleTeaching
{
public:
    static constexpr int kScreenW = 1920;
    static constexpr int kScreenH = 1080;
    static constexpr int kSteps = 2;       // product and mould step of the standard mode
    static constexpr int kTemplates = 4;   // empty-mould pictures taught per step
    static constexpr int kRegions = 5;     // four cavities, then the sprue

    enum class Outcome
    {
        Written,         // regions and templates of every sample camera written
        AlreadyTaught,   // a camera of the folder has regions: nothing written
        NoSampleCamera,  // the file names no camera with generated pictures
        Failed,          // a store could not be written (error says which)
    };

    // Cameras of the file that the sample is for, in the order the monitor numbers
    // them: the "mvs" list, grey cameras without a "pictures" folder.
    struct Camera
    {
        int index = 0;            // the monitor's camera number, from 0
        QJsonObject description;  // the file's entry
    };
    static std::vector<Camera> SampleCameras(const QJsonObject& cameraSim);

    // Writes the sample into the program folder root (PARAM.db must be there).
    static Outcome Write(const QString& root, const QJsonObject& cameraSim, QString* error = nullptr);

    // Whether a camera of PARAM.db under root has a region row.
    static bool HasRegions(const QString& root);

    // The sample regions of a width x height camera put into block (steps 0 and
    // 1, regions 0-3 the cavities, 4 the sprue), in screen pixels.
    static void FillBlock(CammerSingleton& block, int width, int height);
    // Image rectangle of sample region r of a width x height camera.
    static QRect RegionImageRect(int r, int width, int height);
};
