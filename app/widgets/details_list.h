#pragma once
// The connection facts at the top of the details panel, one row per fact (details_rows.h decides
// what they say). Rows are updated in place on every rebuild (the home page's clock rebuilds the
// list every second); the set of rows changes only with the connection.
#include <vector>

#include <QWidget>

#include "app/widgets/details_rows.h"

class QVBoxLayout;

namespace qorv {

class Label;

// Label (muted, 5 parts of the width), a 12 px gap, the value (6 parts, end-aligned, weight 600),
// 10 px above and below. The traffic value draws its arrows itself.
class DetailRowView : public QWidget {
    Q_OBJECT
public:
    explicit DetailRowView(QWidget *parent = nullptr);
    void setRow(const DetailRow &row, bool tv);
    const DetailRow &row() const { return row_; }
    QWidget *valueView() const { return value_; }
    Label *labelView() const { return label_; }

private:
    DetailRow row_;
    Label *label_;
    QWidget *value_;
};

class DetailsList : public QWidget {
    Q_OBJECT
public:
    explicit DetailsList(QWidget *parent = nullptr);

    void setProps(DetailsInput input);
    const DetailsInput &props() const { return input_; }
    // The connection time is measured to the UI context's clock.
    std::vector<DetailRowView *> rows() const { return rows_; }
    // The row with the label, or null.
    DetailRowView *rowByLabel(const QString &label) const;

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();

    DetailsInput input_;
    QVBoxLayout *layout_;
    std::vector<DetailRowView *> rows_;
};

}  // namespace qorv
