/*
 * Builds the guide and about windows: a resizable child window holding a QTextBrowser with HTML
 * text. guideHtml fills its parameter list from launcherParamTable, so the list follows that
 * table; aboutHtml is fixed text.
 */
#include "ui/info_window.h"

#include "core/launcher_params.h"
#include "ui/text.h"

#include <QTextBrowser>
#include <QVBoxLayout>

namespace quarvel::ui {

InfoWindow::InfoWindow(QWidget& over, const QString& objectName, const QString& title, const QString& html)
    : QWidget(&over, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(objectName);
    setWindowTitle(title);
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("Text"));
    text->setHtml(html);
    // The layout keeps the text view filling the window as it is resized from its initial 560 by
    // 480 pixels.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    resize(560, 480);
}

QString guideHtml()
{
    QString parameters;
    // One list item per parameter, with its label and default text, in table order.
    for (const LauncherParamInfo& info : launcherParamTable)
        parameters += QStringLiteral("<li>%1，默认 %2</li>").arg(toQString(info.label), toQString(info.defaultText));
    // The %1 in the HTML receives the parameter list built above.
    return QStringLiteral("<h3>窗口</h3>"
                          "<ul>"
                          "<li>主窗口：填写发射器的十三个参数，按“求解”（大按钮）计算一次发射；"
                          "参数旁的三个“求解”按钮分别打开电容器组、电感梯度和轨道电阻的计算器，"
                          "计算器把算出的数值写回主窗口。</li>"
                          "<li>结果窗口：发射的十八个数值；“图像输出”画出电流、电压、速度和位移的曲线，"
                          "右键菜单中的“分别输出”把它们各画在一个窗口里，“能量平衡…”说明能量的去向。</li>"
                          "<li>参数扫描（工具菜单）：让一个参数在一个范围内变化（或两个参数在一个网格上变化，结果画成色图），看一个结果随之变化；表格可复制、导出 CSV，“使用此值”把选中行的参数填回主窗口。</li>"
                          "<li>拟合实测波形（工具菜单）：打开示波器保存的电流波形，选好列、时间单位和电流系数，"
                          "勾选要拟合的参数（以主窗口的值为初值），求出使模型电流最接近实测电流的参数值、"
                          "触发的时间偏移和各自的一倍标准差；电感梯度需要实测的出口速度才能确定。"
                          "“使用拟合值”把采用的值填回主窗口；拟合值停在寻找范围的边界上、残差远超噪声"
                          "或模型与实测速度不符时，不采用任何拟合值。</li>"
                          "</ul>"
                          "<h3>参数及其单位</h3><ul>%1</ul>"
                          "<p>数字用半角字符书写，可带小数点和指数（如 2e-3）。"
                          "时间步长过大时，主窗口旁会提示一个可信的步长。</p>"
                          "<h3>文件</h3>"
                          "<p>“打开设计…”和“保存设计…”把十三个参数存入设计文件（*.quarvel，每行“名称 = 数值”）；"
                          "“复制参数”和“粘贴参数”经剪贴板传递同样的文本。</p>"
                          "<h3>键盘</h3>"
                          "<p>Tab 在控件之间移动，回车键或空格键按下有焦点的按钮；"
                          "Shift+F10 或菜单键打开窗口的右键菜单；Esc 关闭计算器、能量平衡和参数扫描窗口。</p>")
        .arg(parameters);
}

QString aboutHtml()
{
    // Fixed text; nothing here depends on the program's state.
    return QStringLiteral("<h3>Quarvel simulator 2.0</h3>"
                          "<p>电容器驱动的电磁轨道发射器设计工具：电容器组经两根平行轨道放电，"
                          "电流推动跨接轨道的弹丸。程序逐步计算放电过程（电容阶段和二极管阶段），"
                          "直到弹丸离开轨道或电流能量耗尽。</p>"
                          "<p>程序只在用户要求时读写文件。</p>");
}

} // namespace quarvel::ui
