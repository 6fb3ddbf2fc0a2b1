#include "settings/IONames.h"

const char* const gInName[16][4] = {
    {"开模到位", "Mol op", "開模到位", "Mol op"},     {"安全门关", "clo door", "安全門關", "clo door"},
    {"安全门开", "op door", "安全門開", "op door"},   {"顶针退", "Thim O", "頂針退", "Thim O"},
    {"顶针进", "Thim I", "頂針進", "Thim I"},         {"开模阀", "Mol val", "開模閥", "Mol val"},
    {"机械手", "Manip", "機械手", "Manip"},           {"复位键", "Res but", "復位鍵", "Res but"},
    {"滑块退", "Slid back", "滑塊退", "Slid back"},   {"机手上行", "Mac up", "機手上行", "Mac up"},
    {"中子A进", "Neu A I", "中子A進", "Neu A I"},     {"中子A退", "Neu A O", "中子A退", "Neu A O"},
    {"中子B进", "Neu B I", "中子B進", "Neu B I"},     {"中子B退", "Neu B O", "中子B退", "Neu B O"},
    {"中子C进", "Neu C I", "中子C進", "Neu C I"},     {"中子C退", "Neu C O", "中子C退", "Neu C O"},
};

const char* const gOutName[14][4] = {
    {"允许合模", "Al clam", "允許合模", "Al clam"},     {"允许顶针", "Al thim", "允許頂針", "Al thim"},
    {"中子A进", "Neu A I", "中子A進", "Neu A I"},       {"中子A退", "Neu A O", "中子A退", "Neu A O"},
    {"中子B进", "Neu B I", "中子B進", "Neu B I"},       {"中子B退", "Neu B O", "中子B退", "Neu B O"},
    {"中子C进", "Neu C I", "中子C進", "Neu C I"},       {"中子C退", "Neu C O", "中子C退", "Neu C O"},
    {"允许绞牙", "Al thread", "允許絞牙", "Al thread"}, {"允许旋转", "Rot", "允許旋轉", "Rot"},
    {"允许左移", "L shift", "允許左移", "L shift"},     {"允许右移", "R shift", "允許右移", "R shift"},
    {"允许移模", "Mov mol", "允許移模", "Mov mol"},     {"机手动作", "Mac mov", "機手動作", "Mac mov"},
};

// the traditional Chinese column is empty; the numbers skip 2 (inputs) and 3 (outputs)
const char* const gCustomInputName[8][4] = {
    {"输入 1", "Input 1", "", "入力 1"}, {"输入 3", "Input 3", "", "入力 3"}, {"输入 4", "Input 4", "", "入力 4"},
    {"输入 5", "Input 5", "", "入力 5"}, {"输入 6", "Input 6", "", "入力 6"}, {"输入 7", "Input 7", "", "入力 7"},
    {"输入 8", "Input 8", "", "入力 8"}, {"输入 9", "Input 9", "", "入力 9"},
};

const char* const gCustomOutputName[8][4] = {
    {"输出 1", "Output 1", "", "出力 1"}, {"输出 2", "Output 2", "", "出力 2"}, {"输出 4", "Output 4", "", "出力 4"},
    {"输出 5", "Output 5", "", "出力 5"}, {"输出 6", "Output 6", "", "出力 6"}, {"输出 7", "Output 7", "", "出力 7"},
    {"输出 8", "Output 8", "", "出力 8"}, {"输出 9", "Output 9", "", "出力 9"},
};

namespace {
QString entry(const char* const (*table)[4], int size, int index, int lan)
{
    if (index < 0 || index >= size || lan < 0 || lan > 3)
        return QString();
    return QString::fromUtf8(table[index][lan]);
}
}  // namespace

QString InputFunctionName(int index, int lan) { return entry(gInName, 16, index, lan); }
QString OutputFunctionName(int index, int lan) { return entry(gOutName, 14, index, lan); }
